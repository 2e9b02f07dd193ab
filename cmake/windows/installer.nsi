; The Windows installer of Vantrel Connect: per-machine into Program Files, with a Start-menu
; entry and an uninstaller. Built by the `windows_installer` target, which passes
; VERSION (x.y.z), APP_DIR (the installed folder), ICON, UNINSTALL_LIST (the Delete/RMDir lines
; for exactly the files it installs) and OUT_FILE.
; 64-bit, like the program (and runnable where only 64-bit Windows programs run).
Target amd64-unicode
SetCompressor /SOLID lzma
!include "LogicLib.nsh"
!include "x64.nsh"

!define PRODUCT "Vantrel Connect"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VantrelConnect"
; The start of the logon tasks' names: the program registers one per user for "开机自动启动"
; ("Vantrel Connect <the user's SID>"); earlier versions used this name alone.
!define LOGON_TASK_PREFIX "Vantrel Connect"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUT_FILE}"
RequestExecutionLevel admin
InstallDir "$PROGRAMFILES64\${PRODUCT}"
Icon "${ICON}"
UninstallIcon "${ICON}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "Vantrel"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Vantrel"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "${PRODUCT} needs 64-bit Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Install"
    SetOutPath "$INSTDIR"
    File /r "${APP_DIR}/*"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Vantrel.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Vantrel"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Vantrel.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    ; A running program would hold its files.
    nsExec::Exec 'taskkill /IM Vantrel.exe /F'
    Pop $0
    ; Every user's start with the session, whatever state the program left it in. The Task
    ; Scheduler keeps each task of the root folder as a file of its name there.
    FindFirst $1 $2 "$SYSDIR\Tasks\${LOGON_TASK_PREFIX}*"
    ${DoWhile} $2 != ""
        nsExec::Exec 'schtasks /Delete /TN "$2" /F'
        Pop $0
        FindNext $1 $2
    ${Loop}
    FindClose $1
    DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "${PRODUCT}"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    ; Only what the installer put there (the folder may have been chosen by the user), then
    ; the folders if that left them empty.
    !include "${UNINSTALL_LIST}"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
