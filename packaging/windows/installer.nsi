; The Windows installer: the programs, the licence, the README, a Start-menu entry, an App Paths
; entry and an uninstaller, for 64-bit Windows; on request the command line's folder on PATH.
; build-windows-packages passes STAGE (the stripped programs, LICENSE.txt, README.txt and
; app-icon.ico), OUTFILE, VERSION, PRODUCT, COMPANY and, when the command line was built,
; WITH_COMMAND_LINE.
;
; Silent: setup.exe /S [/PATH] [/D=FOLDER]. /PATH adds the folder to PATH. Exit codes: 0 done,
; 1 cancelled, 2 a copy of one of the programs runs from the folder (nothing was replaced).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include WinMessages.nsh
!include Sections.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\PrinterWifiConfig"
!define APP_PATHS_KEY "Software\Microsoft\Windows\CurrentVersion\App Paths\printer-wifi.exe"
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define EXIT_RUNNING 2

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; An upgrade goes where the last install went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 The printer-wifi-config developers, MIT License"

!define MUI_ICON "${STAGE}\app-icon.ico"
!define MUI_UNICON "${STAGE}\app-icon.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\printer-wifi-config.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!ifdef WITH_COMMAND_LINE
!insertmacro MUI_PAGE_COMPONENTS
!endif
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Files in use cannot be replaced: a program of ours that runs from $INSTDIR holds its file open
; for execution, so it does not open for writing. Asks to close it; silent, gives up with
; EXIT_RUNNING. $R0: the program's file name.
!macro REFUSE_WHILE_RUNNING un
Function ${un}RefuseWhileRunning
  again:
  ClearErrors
  IfFileExists "$INSTDIR\$R0" 0 done
  FileOpen $0 "$INSTDIR\$R0" a
  IfErrors 0 close
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
    "$R0 is running from $INSTDIR.$\r$\nClose it, then click Retry." /SD IDCANCEL IDRETRY again
  SetErrorLevel ${EXIT_RUNNING}
  Quit
  close:
  FileClose $0
  done:
FunctionEnd

Function ${un}RefuseWhileEitherRuns
  StrCpy $R0 "printer-wifi-config.exe"
  Call ${un}RefuseWhileRunning
  StrCpy $R0 "printer-wifi.exe"
  Call ${un}RefuseWhileRunning
FunctionEnd
!macroend
!insertmacro REFUSE_WHILE_RUNNING ""
!insertmacro REFUSE_WHILE_RUNNING "un."

; Takes $INSTDIR out of PATH again when an install of ours put it there, wherever it stands.
!macro REMOVE_FROM_PATH un
Function ${un}RemoveFromPath
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "AddedToPath"
  ClearErrors
  ReadRegStr $1 HKLM "${ENVIRONMENT_KEY}" "Path"
  ${If} $0 == 1
  ${AndIfNot} ${Errors}
    ${${un}WordAdd} "$1" ";" "-$INSTDIR" $1
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$1"
    DeleteRegValue HKLM "${UNINSTALL_KEY}" "AddedToPath"
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  ${EndIf}
FunctionEnd
!macroend
!insertmacro REMOVE_FROM_PATH ""
!insertmacro REMOVE_FROM_PATH "un."

Section "${PRODUCT}" SecProgram
  SectionIn RO
  Call RefuseWhileEitherRuns
  SetOutPath "$INSTDIR"
  File "${STAGE}\printer-wifi-config.exe"
!ifdef WITH_COMMAND_LINE
  File "${STAGE}\printer-wifi.exe"
!endif
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  SetShellVarContext all
  CreateShortcut "${SHORTCUT}" "$INSTDIR\printer-wifi-config.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\printer-wifi-config.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "HelpLink" "$INSTDIR\README.txt"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Readme" "$INSTDIR\README.txt"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
!ifdef WITH_COMMAND_LINE
  ; Start's Run box and ShellExecute find printer-wifi.exe by name.
  WriteRegStr HKLM "${APP_PATHS_KEY}" "" "$INSTDIR\printer-wifi.exe"
  WriteRegStr HKLM "${APP_PATHS_KEY}" "Path" "$INSTDIR"
!endif
SectionEnd

!ifdef WITH_COMMAND_LINE
Section /o "Add the command line to PATH" SecPath
  ; NSIS holds at most NSIS_MAX_STRLEN characters: a longer PATH, or one that cannot be read, is
  ; left as it is rather than cut.
  ClearErrors
  ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
  StrLen $1 "$0;$INSTDIR"
  ${If} ${Errors}
  ${OrIf} $1 >= ${NSIS_MAX_STRLEN}
    DetailPrint "PATH left as it is: it is too long to change here"
    MessageBox MB_OK|MB_ICONEXCLAMATION "PATH is too long to change; add $INSTDIR to it yourself." /SD IDOK
  ${Else}
    ${WordAdd} "$0" ";" "+$INSTDIR" $0
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$0"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "AddedToPath" 1
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  ${EndIf}
SectionEnd

; An upgrade that no longer wants the folder on PATH takes it out.
Section "-PathLeftOut"
  ${IfNot} ${SectionIsSelected} ${SecPath}
    Call RemoveFromPath
  ${EndIf}
SectionEnd

LangString DESC_SecProgram ${LANG_ENGLISH} "The window, the command line printer-wifi.exe and the README."
LangString DESC_SecPath ${LANG_ENGLISH} "Lets a Command Prompt or PowerShell run printer-wifi from any folder."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} $(DESC_SecProgram)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPath} $(DESC_SecPath)
!insertmacro MUI_FUNCTION_DESCRIPTION_END
!endif

Function .onInit
  SetRegView 64
!ifdef WITH_COMMAND_LINE
  ; PATH as the last install chose it, or as /PATH asks.
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "AddedToPath"
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/PATH" $2
  ${If} $0 == 1
  ${OrIfNot} ${Errors}
    SectionSetFlags ${SecPath} ${SF_SELECTED}
  ${EndIf}
!endif
FunctionEnd

Function un.onInit
  SetRegView 64
  Call un.RefuseWhileEitherRuns
FunctionEnd

; Removes what the installer put there and nothing else: a folder the user added files to stays.
Section "Uninstall"
  SetShellVarContext all
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\printer-wifi-config.exe"
  Delete "$INSTDIR\printer-wifi.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Call un.RemoveFromPath
  DeleteRegKey HKLM "${APP_PATHS_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
