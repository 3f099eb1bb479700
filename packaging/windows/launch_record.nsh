; SetLaunchRecord: sets settings.launchAtStartup in the user's library to the
; value on the stack ("true" or "false"), so that the Settings dialog shows
; what the installer set and a later save of the dialog keeps it.
;
; The program writes its state file with the settings last, so the member is
; found among the file's last bytes; it is the last "launchAtStartup": there,
; since inside a JSON string every quote is escaped. The value is overwritten
; in place by one of the same length (the program's reader takes any JSON
; white space, and the next save writes its own layout again). A file that
; does not look like that is left as it is; without a file there is nothing
; to do (the program's first start writes its default state).

!define LAUNCH_MEMBER '"launchAtStartup":'
!define LAUNCH_MEMBER_LENGTH 18
!define LAUNCH_TAIL_BYTES 900

Function SetLaunchRecord
  Exch $0          ; the wanted value
  Push $1          ; the file
  Push $2          ; offset of the tail in the file
  Push $3          ; the tail, one character per byte
  Push $4
  Push $5          ; start of the value's region in the tail
  Push $6
  Push $7          ; end of the region
  Push $8          ; the old value's letters

  ${IfNot} ${FileExists} "${STATE_FILE}"
    Goto done
  ${EndIf}
  ClearErrors
  FileOpen $1 "${STATE_FILE}" a
  ${If} ${Errors}
    Goto done
  ${EndIf}

  FileSeek $1 0 END $2
  IntOp $2 $2 - ${LAUNCH_TAIL_BYTES}
  ${If} $2 < 0
    StrCpy $2 0
  ${EndIf}
  FileSeek $1 $2 SET
  ; Printable ASCII as it is; JSON white space other than the space as "~";
  ; every other byte as "?" (offsets stay those of the bytes).
  StrCpy $3 ""
  ${Do}
    ClearErrors
    FileReadByte $1 $4
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    ${If} $4 = 9
    ${OrIf} $4 = 10
    ${OrIf} $4 = 13
      StrCpy $4 "~"
    ${ElseIf} $4 < 32
    ${OrIf} $4 > 126
      StrCpy $4 "?"
    ${Else}
      IntFmt $4 "%c" $4
    ${EndIf}
    StrCpy $3 "$3$4"
  ${Loop}

  ; The last occurrence of the member's name.
  StrLen $5 $3
  IntOp $5 $5 - ${LAUNCH_MEMBER_LENGTH}
  ${Do}
    ${If} $5 < 0
      Goto close
    ${EndIf}
    StrCpy $6 $3 ${LAUNCH_MEMBER_LENGTH} $5
    ${If} $6 S== '${LAUNCH_MEMBER}'
      ${Break}
    ${EndIf}
    IntOp $5 $5 - 1
  ${Loop}
  IntOp $5 $5 + ${LAUNCH_MEMBER_LENGTH}

  ; The region after the colon: spaces and the literal's letters.
  StrCpy $7 $5
  StrCpy $8 ""
  StrLen $4 $3
  ${Do}
    ${If} $7 >= $4
      Goto close
    ${EndIf}
    StrCpy $6 $3 1 $7
    ${If} $6 S== " "
      IntOp $7 $7 + 1
      ${Continue}
    ${EndIf}
    ${If} $6 S== "t"
    ${OrIf} $6 S== "r"
    ${OrIf} $6 S== "u"
    ${OrIf} $6 S== "e"
    ${OrIf} $6 S== "f"
    ${OrIf} $6 S== "a"
    ${OrIf} $6 S== "l"
    ${OrIf} $6 S== "s"
      StrCpy $8 "$8$6"
      IntOp $7 $7 + 1
      ${Continue}
    ${EndIf}
    ${Break}
  ${Loop}
  ${If} $6 S!= ","
  ${AndIf} $6 S!= "}"
  ${AndIf} $6 S!= "~"
    Goto close
  ${EndIf}
  ${If} $8 S!= "true"
  ${AndIf} $8 S!= "false"
    Goto close
  ${EndIf}
  ${If} $8 S== $0
    Goto close
  ${EndIf}

  ; The new value, as " true"/" false" when there is room for the space,
  ; padded with spaces to the region's length.
  IntOp $4 $7 - $5
  StrLen $6 $0
  ${If} $4 > $6
    StrCpy $0 " $0"
  ${EndIf}
  ${Do}
    StrLen $6 $0
    ${If} $6 >= $4
      ${Break}
    ${EndIf}
    StrCpy $0 "$0 "
  ${Loop}
  ${If} $6 > $4
    Goto close
  ${EndIf}
  IntOp $2 $2 + $5
  FileSeek $1 $2 SET
  FileWrite $1 $0

  close:
  FileClose $1
  done:
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
