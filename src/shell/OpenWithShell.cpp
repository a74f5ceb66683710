/*
 * Launches a target through the desktop. On Windows the call goes through a replaceable function,
 * along with a working folder cut from the target; elsewhere the target becomes a URL for Qt, and
 * parameters and show mode are dropped.
 */
#include "OpenWithShell.h"

#include <QDesktopServices>
#include <QUrl>
#include <algorithm>

#ifdef _WIN32
#include <windows.h>
// After windows.h; WIN32_LEAN_AND_MEAN leaves ShellExecuteW out of it.
#include <shellapi.h>
#endif

QString ShellWorkingFolder(const QString& target) {
    // A missing character gives -1, so with neither present the length below is 0 and the result
    // empty. "C:\a\b.txt" has its last "\" at 4 and yields "C:\a\".
    const qsizetype end =
        std::max(target.lastIndexOf(QLatin1Char('\\')), target.lastIndexOf(QLatin1Char(':')));
    return target.left(end + 1);
}

#ifdef _WIN32

namespace {

bool ShellExecuteWide(const QString& target, const QString& parameters, const QString& folder,
                      int showMode) {
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(GetActiveWindow(), nullptr, reinterpret_cast<LPCWSTR>(target.utf16()),
                      reinterpret_cast<LPCWSTR>(parameters.utf16()),
                      reinterpret_cast<LPCWSTR>(folder.utf16()), showMode));
    // ShellExecuteW reports success by a value above 32; lower ones are error codes.
    return result > 32;
}

ShellExecuteCall& CurrentShellExecute() {
    static ShellExecuteCall call = ShellExecuteWide;
    return call;
}

}  // namespace

void SetShellExecuteCall(ShellExecuteCall call) {
    CurrentShellExecute() = call ? std::move(call) : ShellExecuteWide;
}

bool OpenWithShell(const QString& target, const QString& parameters, int showMode) {
    return CurrentShellExecute()(target, parameters, ShellWorkingFolder(target), showMode);
}

#else

namespace {

// An address keeps its scheme; anything else is a local path.
QUrl ShellUrl(const QString& target) {
    const QUrl url(target, QUrl::StrictMode);
    // A one-letter scheme is taken for a drive letter: "C:/a" goes on as a local path.
    if (url.isValid() && url.scheme().size() > 1) return url;
    return QUrl::fromLocalFile(target);
}

}  // namespace

bool OpenWithShell(const QString& target, const QString&, int) {
    return QDesktopServices::openUrl(ShellUrl(target));
}

#endif
