; The Windows setup program (NSIS). scripts/windows/package fills in the defines and the
; file lists: VERSION, STAGE (the folder the programs were gathered in), OUTFILE, SIZE_KB
; (what the installed files take), and WITH_WINDOW when the window's program is in STAGE.
; A 64-bit installer: Zandrel runs on 64-bit Windows 10 and 11 only.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "x64.nsh"

!define PRODUCT "Zandrel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zandrel"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "CompanyName" "The Zandrel developers"
VIAddVersionKey "LegalCopyright" "The Zandrel developers"

!define MUI_ICON "${STAGE}/../zandrel.ico"
!define MUI_UNICON "${STAGE}/../zandrel.ico"
; The licences of Zandrel and of every library it carries (licences\README.txt).
!define MUI_LICENSEPAGE_BUTTON $(^NextBtn)
!define MUI_LICENSEPAGE_TEXT_BOTTOM " "
!insertmacro MUI_PAGE_LICENSE "${STAGE}/licences/README.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "Zandrel needs 64-bit Windows 10 or 11." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Zandrel"
    SetShellVarContext all
    !include "${STAGE}/../install-files.nsh"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
!ifdef WITH_WINDOW
    ; A shortcut starts in the output folder current when it is made: the install folder.
    SetOutPath "$INSTDIR"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\zandrel.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zandrel.exe"
!endif
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Zandrel developers"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The uninstaller runs from a copy of itself that NSIS makes in the user's Temp folder
; (~nsuN.tmp\Un.exe), so that Uninstall.exe can be deleted; NSIS only marks that copy for
; deletion at the next reboot. A running program cannot delete its own file, so a hidden
; command removes the copy and its folder once this process has ended: it tries once a second
; for a minute. Only a copy in a ~nsu folder of Temp is removed; an uninstaller started
; in place (with _?=) leaves its own folder alone.
Var OwnCopyRemoval
Function un.RemoveOwnCopy
    StrCmp $OwnCopyRemoval "" 0 done
    StrCpy $OwnCopyRemoval started
    StrLen $0 "$TEMP\~nsu"
    StrCpy $1 "$EXEDIR" $0
    StrCmp $1 "$TEMP\~nsu" 0 done
    ; Not the folder being removed as the command's working folder.
    SetOutPath "$TEMP"
    ExecShell "open" "$SYSDIR\cmd.exe" '/d /q /c for /l %i in (1,1,60) do (ping -n 2 127.0.0.1 >nul & del /f /q "$EXEPATH" 2>nul & rd "$EXEDIR" 2>nul & if not exist "$EXEDIR" exit)' SW_HIDE
  done:
FunctionEnd

; With the window shown, the copy goes when the window closes, however the uninstall ended.
Function un.onGUIEnd
    Call un.RemoveOwnCopy
FunctionEnd

Function un.onUninstFailed
    IfSilent 0 +2
    Call un.RemoveOwnCopy
FunctionEnd

; Removes exactly what was installed, file by file, so nothing of the user's in the folder
; is touched; the folders go only when they are empty.
Section "Uninstall"
    SetShellVarContext all
    !include "${STAGE}/../uninstall-files.nsh"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
!ifdef WITH_WINDOW
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
!endif
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ; A silent uninstall shows no window to close: its copy goes when it ends.
    IfSilent 0 +2
    Call un.RemoveOwnCopy
SectionEnd
