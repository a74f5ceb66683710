# shellcheck shell=bash
# Sourced by the Windows tests that start the window (they define fail): wait_for_window PID
# sets $window to the X window of zandrel.exe's main window once it shows on $DISPLAY. The
# start-up question (one start in five, asked before the window shows) is answered "no" with
# Escape. Any other window (Qt's message that its platform plugin is missing, a crash dialog)
# fails at once, as does the end of PID; so does no window within a minute.
caption='Zandrel图片批量转换工具'
question_caption='提示'
wait_for_window() {
    local pid=$1 candidate name
    window=
    for _ in $(seq 600); do
        for candidate in $(xdotool search --onlyvisible --name . 2> /dev/null || true); do
            name=$(xdotool getwindowname "$candidate" 2> /dev/null || true)
            case "$name" in
            "$caption") window=$candidate ;;
            "$question_caption")
                echo "answering \"no\" to the start-up question"
                xdotool windowfocus --sync "$candidate" key Escape 2> /dev/null || true
                ;;
            "") ;;
            *) fail "zandrel.exe showed \"$name\" instead of its window" ;;
            esac
        done
        [ -z "$window" ] || return 0
        kill -0 "$pid" 2> /dev/null || fail "zandrel.exe ended without showing its window"
        sleep 0.1
    done
    fail "zandrel.exe showed no window within a minute"
}
