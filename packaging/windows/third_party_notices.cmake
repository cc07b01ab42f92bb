# Writes THIRD-PARTY-NOTICES.txt for the Windows release from what its files link:
#   cmake -DNOTICES=<Qt cache>/notices -DQT_PACKAGE=<Debian qt6-base version> -DVERSION=<ours>
#         -DRUNTIME_COPYRIGHTS="<Debian copyright files of the MinGW-w64 runtime>"
#         -DQT_SOURCE_ZIP=<the name of the zip of Qt's source shipped beside the release>
#         [-DLIBPQ_NOTICES=<libpq cache>/notices -DLIBPQ_VERSIONS=<libpq cache>/versions.txt]
#         -DOUTPUT=THIRD-PARTY-NOTICES.txt -P third_party_notices.cmake
# NOTICES is what scripts/build-qt-windows.sh collected: linked-sources.txt (every Qt source
# file compiled or included into the shipped DLLs) and source/ (Qt's attributions, the licence
# files they name, Qt's LGPL and GPL). An attribution is written when a file it covers is
# linked: the files it lists, else any file under its folder. LIBPQ_NOTICES is what
# scripts/build-libpq-windows.sh collected: PostgreSQL's COPYRIGHT, the notices of the files in
# libpq.dll under a licence of their own, OpenSSL's licence (Apache-2.0).
cmake_minimum_required(VERSION 3.19)
foreach(input NOTICES QT_PACKAGE QT_SOURCE_ZIP VERSION OUTPUT)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "third_party_notices.cmake needs -D${input}=...")
  endif()
endforeach()
if(NOT EXISTS "${NOTICES}/linked-sources.txt")
  message(FATAL_ERROR "${NOTICES}/linked-sources.txt is missing: the Qt cache is older than its "
                      "notices; rebuild it (scripts/build-qt-windows.sh)")
endif()
file(STRINGS "${NOTICES}/linked-sources.txt" linked)
set(source "${NOTICES}/source")
set(rule "------------------------------------------------------------------------------")

string(REGEX REPLACE "\\+.*" "" qt_version "${QT_PACKAGE}")
set(text "uartburn ${VERSION} for Windows: third-party software\r
\r
The programs use Qt ${qt_version} (Qt Core, Qt GUI, Qt Widgets, the windows platform plugin
and the Windows style), shipped as its own DLLs beside them: Qt6Core.dll, Qt6Gui.dll,
Qt6Widgets.dll, platforms\\qwindows.dll and styles\\qwindowsvistastyle.dll. Qt is licensed
under the GNU Lesser General Public License version 3 (its text, and that of the GNU General
Public License version 3 it builds on, are at the end of this file). You may replace these
DLLs with your own build of Qt ${qt_version} for 64-bit Windows (MinGW-w64, posix threads):
the programs load the DLLs beside them.

Qt's source, exactly as built, is shipped beside this release as
${QT_SOURCE_ZIP}:
Debian's source package qt6-base ${QT_PACKAGE} (its .dsc, .orig and .debian archives;
unpack with `dpkg-source -x qt6-base_${QT_PACKAGE}.dsc`) and the build's configuration
(build-qt-windows.sh, qt-mingw-w64.cmake). Whoever passes these programs on passes that zip
with them. Debian keeps the same package at
https://snapshot.debian.org/package/qt6-base/${QT_PACKAGE}/.

Qt carries the third-party code below; each is named here because a file of it is compiled
into the DLLs above. The programs and the DLLs also contain the C and C++ runtime of
MinGW-w64 and GCC (libstdc++, libgcc, winpthreads), whose notices come last, before the
licence texts.
")
if(DEFINED LIBPQ_NOTICES)
  string(APPEND text "
For the line database the programs load libpq.dll (PostgreSQL's client library) and the
OpenSSL DLLs it uses for TLS (libssl-3-x64.dll, libcrypto-3-x64.dll), beside them; their
notices follow Qt's.
")
endif()

file(GLOB_RECURSE attributions "${source}/*qt_attribution.json")
list(SORT attributions)
set(written 0)
foreach(json_file ${attributions})
  file(READ "${json_file}" json)
  get_filename_component(folder "${json_file}" DIRECTORY)
  file(RELATIVE_PATH folder "${source}" "${folder}")
  string(JSON kind ERROR_VARIABLE malformed TYPE "${json}")
  if(malformed)
    # A few of Qt's attributions are not strict JSON (a line break inside a string): their
    # text is written as it is, when a file under their folder is linked.
    foreach(file ${linked})
      string(FIND "${file}" "${folder}/" at)
      if(at EQUAL 0)
        string(APPEND text "\n${rule}\n(from ${folder}/qt_attribution.json)\n${json}\n")
        math(EXPR written "${written} + 1")
        break()
      endif()
    endforeach()
    continue()
  endif()
  # Entries by index, not as a CMake list: their text may hold what a list would split on.
  set(count 1)
  if(kind STREQUAL "ARRAY")
    string(JSON count LENGTH "${json}")
  endif()
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    if(kind STREQUAL "ARRAY")
      string(JSON entry GET "${json}" ${index})
    else()
      set(entry "${json}")
    endif()
    string(JSON files ERROR_VARIABLE none GET "${entry}" Files)
    set(covered "")
    if(files)
      string(REPLACE " " ";" names "${files}")
      foreach(name ${names})
        # File names only: some say "For update, see ..." there instead.
        if(name MATCHES "^[A-Za-z0-9_-]+\\.[A-Za-z0-9_.-]+$")
          list(APPEND covered "${folder}/${name}")
        endif()
      endforeach()
    endif()
    set(used FALSE)
    if(covered)
      foreach(file ${covered})
        if(file IN_LIST linked)
          set(used TRUE)
        endif()
      endforeach()
    else()
      foreach(file ${linked})
        string(FIND "${file}" "${folder}/" at)
        if(at EQUAL 0)
          set(used TRUE)
          break()
        endif()
      endforeach()
    endif()
    if(NOT used)
      continue()
    endif()
    foreach(key Name Version QtUsage Homepage Copyright License LicenseFile)
      string(JSON ${key} ERROR_VARIABLE none GET "${entry}" ${key})
      if(${key} MATCHES "NOTFOUND$")
        set(${key} "")
      endif()
    endforeach()
    string(APPEND text "\n${rule}\n${Name}")
    if(Version)
      string(APPEND text " ${Version}")
    endif()
    string(APPEND text "\n")
    if(QtUsage)
      string(APPEND text "${QtUsage}\n")
    endif()
    if(Homepage)
      string(APPEND text "${Homepage}\n")
    endif()
    string(APPEND text "Copyright: ${Copyright}\nLicense: ${License}\n")
    if(LicenseFile)
      string(REPLACE " " ";" licence_files "${LicenseFile}")
      foreach(licence ${licence_files})
        get_filename_component(path "${source}/${folder}/${licence}" ABSOLUTE)
        if(EXISTS "${path}")
          file(READ "${path}" licence_text)
          string(APPEND text "\n${licence_text}\n")
        endif()
      endforeach()
    endif()
    math(EXPR written "${written} + 1")
  endforeach()
endforeach()
if(written EQUAL 0)
  message(FATAL_ERROR "no Qt attribution matched the linked sources in ${NOTICES}")
endif()

if(DEFINED LIBPQ_NOTICES)
  file(STRINGS "${LIBPQ_VERSIONS}" versions)
  list(GET versions 0 postgresql)
  list(GET versions 1 openssl)
  foreach(file postgresql-COPYRIGHT postgresql-linked-notices.txt openssl-LICENSE.txt)
    if(NOT EXISTS "${LIBPQ_NOTICES}/${file}")
      message(FATAL_ERROR "${LIBPQ_NOTICES}/${file} is missing: rebuild the libpq cache "
                          "(scripts/build-libpq-windows.sh)")
    endif()
  endforeach()
  file(READ "${LIBPQ_NOTICES}/postgresql-COPYRIGHT" pg_copyright)
  file(READ "${LIBPQ_NOTICES}/postgresql-linked-notices.txt" pg_linked)
  file(READ "${LIBPQ_NOTICES}/openssl-LICENSE.txt" openssl_licence)
  string(APPEND text "\n${rule}\nlibpq.dll: PostgreSQL's client library, for the line database
Built from Debian's source package ${postgresql} (the client library only).
Licensed under the PostgreSQL Licence:

${pg_copyright}
Files of it compiled into libpq.dll under copyrights and terms of their own:

${pg_linked}
${rule}\nlibssl-3-x64.dll, libcrypto-3-x64.dll: OpenSSL, which libpq.dll uses for TLS
Built from Debian's source package ${openssl}.
Licensed under the Apache License, Version 2.0:

${openssl_licence}\n")
endif()
foreach(copyright ${RUNTIME_COPYRIGHTS})
  file(READ "${copyright}" runtime)
  string(APPEND text "\n${rule}\nThe MinGW-w64 / GCC runtime (${copyright}):\n\n${runtime}\n")
endforeach()
foreach(licence LGPL-3.0-only GPL-3.0-only)
  file(READ "${source}/LICENSES/${licence}.txt" licence_text)
  string(APPEND text "\n${rule}\n${licence}\n\n${licence_text}\n")
endforeach()
# Notepad wants CR LF.
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
message(STATUS "${OUTPUT}: ${written} third-party notices of Qt, libpq's and OpenSSL's, the runtime's, the licences")
