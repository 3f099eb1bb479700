; Asks a running Velkaro of this session to quit before its files are
; replaced or removed: its main window is closed, which ends the program the
; way Alt+F4 does (or the box in which it reports that it cannot run), and the installer waits until the program's single-instance
; mutex is gone. After ten seconds the user is asked to quit it and retry (a
; silent run gives up and fails instead of replacing a running program).

!define /ifndef SYNCHRONIZE 0x00100000

!macro QUIT_RUNNING un
Function ${un}QuitRunning
  Push $0
  Push $1
  Push $2
  StrCpy $2 0
  ${Do}
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${INSTANCE_MUTEX}") p.r0'
    ${If} $0 P= 0
      ${Break}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    FindWindow $1 "${MAIN_WINDOW_CLASS}"
    ${If} $1 P<> 0
      SendMessage $1 ${WM_CLOSE} 0 0 /TIMEOUT=2000
    ${EndIf}
    ; A program that could not start (no WebView2 runtime) holds the mutex
    ; while its report is shown; closing the report ends it.
    FindWindow $1 "#32770" "${PRODUCT}"
    ${If} $1 P<> 0
      SendMessage $1 ${WM_CLOSE} 0 0 /TIMEOUT=2000
    ${EndIf}
    Sleep 200
    IntOp $2 $2 + 1
    ${If} $2 >= 50
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(STILL_RUNNING)" /SD IDCANCEL IDRETRY retry
      SetErrorLevel 2
      Quit
      retry:
      StrCpy $2 0
    ${EndIf}
  ${Loop}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
