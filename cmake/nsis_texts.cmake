# Writes the installer's catalogue texts as NSIS language strings, taken from
# the UI's dictionaries, so that the installer's start-with-Windows check box
# carries the same words as the Settings dialog's.
#   cmake -DDICTIONARIES=i18n/ui -DOUTPUT=file.nsh -P nsis_texts.cmake
set(languages
  "en-US;ENGLISH" "de-DE;GERMAN" "es-ES;SPANISH" "fr-FR;FRENCH" "ja-JP;JAPANESE"
  "ko-KR;KOREAN" "pt-BR;PORTUGUESEBR" "ru-RU;RUSSIAN" "zh-CN;SIMPCHINESE" "zh-TW;TRADCHINESE")
# catalogue key -> NSIS string name
set(keys "settings.launchAtStartup;START_WITH_WINDOWS")

set(out "; Made from the UI's dictionaries by cmake/nsis_texts.cmake.\n")
list(LENGTH languages count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET languages ${i} code)
  list(GET languages ${j} nsis)
  file(READ ${DICTIONARIES}/${code}.ts text)
  list(GET keys 0 key)
  list(GET keys 1 name)
  string(REPLACE "." "\\." key_pattern "${key}")
  if(NOT text MATCHES "'${key_pattern}': '([^']*)'")
    message(FATAL_ERROR "${code}.ts has no text for ${key}")
  endif()
  set(value "${CMAKE_MATCH_1}")
  # NSIS quoting: $ and " are escaped with $.
  string(REPLACE "$" "$$" value "${value}")
  string(REPLACE "\"" "$\\\"" value "${value}")
  string(APPEND out "LangString ${name} \${LANG_${nsis}} \"${value}\"\n")
endforeach()
file(WRITE ${OUTPUT} "${out}")
