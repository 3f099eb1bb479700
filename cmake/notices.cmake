# Writes the notices of the libraries built into velkaro.exe, taken from the
# Debian packages that provide them (their copyright files).
#   cmake -DOUTPUT=file -P notices.cmake
set(parts
  "RapidJSON (JSON reader and writer)|/usr/share/doc/rapidjson-dev/copyright"
  "zlib (compression for PNG icons)|/usr/share/doc/libz-mingw-w64-dev/copyright"
  "MinGW-w64 runtime (C runtime start-up, winpthreads)|/usr/share/doc/mingw-w64-x86-64-dev/copyright")
set(out "Velkaro for Windows contains code of these libraries, under their own licences.\n")
foreach(part IN LISTS parts)
  string(REPLACE "|" ";" part "${part}")
  list(GET part 0 title)
  list(GET part 1 file)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} missing (scripts/setup installs its package)")
  endif()
  file(READ "${file}" text)
  string(APPEND out "\n\n==== ${title} ====\n\n${text}")
endforeach()
# Windows line ends, for Notepad.
string(REPLACE "\n" "\r\n" out "${out}")
file(WRITE "${OUTPUT}" "${out}")
