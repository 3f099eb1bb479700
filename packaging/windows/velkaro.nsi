; Velkaro's Windows installer: per user, no administrator rights.
; Built by CMake (cmake/packaging.cmake), which defines VERSION, VERSION_QUAD,
; APP_ID, PUBLISHER, PROGRAM, ICON, README, LICENSE, NOTICES, TEXTS and OUTFILE.
;
; Silent use:  setup.exe /S [/StartWithWindows | /NoStartWithWindows] [/D=folder]
;              uninstall.exe /S [/RemoveLibrary]
; Without either start option a silent install leaves the start with Windows
; as it was.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
!ifdef SIGN
  ; The finished installer and uninstaller, each signed by the release's command.
  !finalize '${SIGN} "%1"'
  !uninstfinalize '${SIGN} "%1"'
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh
!include Sections.nsh

!define PRODUCT "Velkaro"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; The program's own start-with-Windows setting: the same key, value name and
; data form (the quoted full path of the program) that the program writes.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "${PRODUCT}"
; What a running Velkaro holds: its single-instance mutex in the session, and
; its main window, which ends the program when it is closed.
!define INSTANCE_MUTEX "Local\${APP_ID}.instance"
!define MAIN_WINDOW_CLASS "VelkaroMainWindow"
; The user's library (the state file's folder) and the web view's own data.
!define LIBRARY_DIR "$APPDATA\${APP_ID}"
!define WEBVIEW_DIR "$LOCALAPPDATA\${APP_ID}"
!define STATE_FILE "${LIBRARY_DIR}\velkaro.json"

Name "${PRODUCT}"
Caption "${PRODUCT} ${VERSION}"
UninstallCaption "${PRODUCT} ${VERSION}"
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION_QUAD}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\velkaro.exe"
; The second check box of the page is the start with Windows; its state is
; read and applied when the page is left (before the program is run).
!define MUI_FINISHPAGE_SHOWREADME ""
!define MUI_FINISHPAGE_SHOWREADME_TEXT "$(START_WITH_WINDOWS)"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION NoReadme
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE FinishLeave
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; The program's ten languages; the installer follows the Windows display language.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "Spanish"
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_LANGUAGE "Korean"
!insertmacro MUI_LANGUAGE "PortugueseBR"
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "TradChinese"

!addincludedir "${__FILEDIR__}"
!include "${TEXTS}"
!include "texts.nsh"
!include "running.nsh"
!include "launch_record.nsh"

!insertmacro QUIT_RUNNING ""
!insertmacro QUIT_RUNNING "un."

Var StartOption ; "on", "off" or "" (leave as it is)

Function .onInit
  StrCpy $StartOption ""
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/StartWithWindows" $1
  ${IfNot} ${Errors}
    StrCpy $StartOption "on"
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/NoStartWithWindows" $1
  ${IfNot} ${Errors}
    StrCpy $StartOption "off"
  ${EndIf}
FunctionEnd

; Writes or removes the Run value exactly as the program's own setting does,
; and keeps the library's record of that setting in step with it.
Function ApplyStartWithWindows
  ${If} $StartOption == "on"
    WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\velkaro.exe"'
    Push "true"
    Call SetLaunchRecord
  ${ElseIf} $StartOption == "off"
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
    Push "false"
    Call SetLaunchRecord
  ${EndIf}
FunctionEnd

Section "${PRODUCT}" SecProgram
  SectionIn RO
  Call QuitRunning
  SetOutPath "$INSTDIR"
  File "/oname=velkaro.exe" "${PROGRAM}"
  File "/oname=README.txt" "${README}"
  File "/oname=LICENSE.txt" "${LICENSE}"
  File "/oname=THIRD-PARTY-NOTICES.txt" "${NOTICES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\velkaro.exe" "" "$INSTDIR\velkaro.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velkaro.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  ; A silent install applies its start option here; an interactive one
  ; when its last page is left.
  ${If} ${Silent}
    Call ApplyStartWithWindows
  ${EndIf}
SectionEnd

Function NoReadme
FunctionEnd

; The check box starts as the setting is now: ticked when the Run value is there.
Function FinishShow
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${If} $0 != ""
    SendMessage $mui.FinishPage.ShowReadme ${BM_SETCHECK} ${BST_CHECKED} 0
  ${EndIf}
FunctionEnd

Function FinishLeave
  SendMessage $mui.FinishPage.ShowReadme ${BM_GETCHECK} 0 0 $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $StartOption "on"
  ${Else}
    StrCpy $StartOption "off"
  ${EndIf}
  Call ApplyStartWithWindows
FunctionEnd

; ---- uninstaller ---------------------------------------------------------

Section "un.${PRODUCT}" UnSecProgram
  SectionIn RO
  Call un.QuitRunning
  Delete "$INSTDIR\velkaro.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: files the user put there stay.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  ; The start with Windows goes with the program it starts; a Run value that
  ; names another copy that still exists (a portable one) stays.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${If} $0 != ""
    StrCpy $1 $0 1
    ${If} $1 == '"'
      StrCpy $0 $0 "" 1
      StrLen $1 $0
      IntOp $1 $1 - 1
      StrCpy $0 $0 $1
    ${EndIf}
    ${IfNot} ${FileExists} "$0"
      DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
    ${EndIf}
  ${EndIf}

  ; The web view's data is the program's, not the user's.
  RMDir /r "${WEBVIEW_DIR}\WebView2"
  RMDir "${WEBVIEW_DIR}"
SectionEnd

Section /o "un.$(REMOVE_LIBRARY)" UnSecLibrary
  RMDir /r "${LIBRARY_DIR}"
  RMDir /r "${WEBVIEW_DIR}"
SectionEnd

; The entry in the list of installed programs goes last: an uninstall that is
; stopped half-way can still be started again from there, and whoever waits
; for the entry to go knows that everything else has gone before it.
Section "-un.Forget"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; After the sections, whose numbers it needs.
Function un.onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/RemoveLibrary" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecLibrary}
  ${EndIf}
FunctionEnd
