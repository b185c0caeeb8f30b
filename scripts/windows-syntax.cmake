# cmake -DCOMMANDS=compile_commands.json -DSOURCE=dir -DCOMPILER=prog -DOUT=dir -P this file
#
# Writes OUT/build.ninja: one syntax-only compile per source meant for Windows (src/ but the line
# service, and tools/cli), with the flags the Linux build gives it, Qt's Windows mkspec in place
# of the Linux one, and the definitions Qt's Windows builds add (UNICODE, WIN32 and the rest of
# mkspecs/common/g++-win32.conf). The line service and the virtual camera are POSIX by design.
file(READ ${COMMANDS} json)
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")

# A word as /bin/sh reads it, then as ninja writes it ('$' doubled).
function(quoted word out)
    string(REPLACE "'" "'\\''" word "${word}")
    string(REPLACE "$" "$$" word "${word}")
    set(${out} "'${word}'" PARENT_SCOPE)
endfunction()

set(units "")
set(builds "")
foreach(i RANGE ${last})
    string(JSON file GET "${json}" ${i} file)
    file(RELATIVE_PATH rel ${SOURCE} ${file})
    if(NOT rel MATCHES "^(src|tools/cli)/" OR rel MATCHES "^src/service/")
        continue()
    endif()
    string(JSON command GET "${json}" ${i} command)
    separate_arguments(words UNIX_COMMAND "${command}")
    list(POP_FRONT words)  # the Linux compiler
    set(flags "-DUNICODE -D_UNICODE -DWIN32 -DMINGW_HAS_SECURE_API=1")
    set(skip FALSE)
    foreach(word IN LISTS words)
        if(skip)
            set(skip FALSE)
            continue()
        endif()
        if(word STREQUAL "-o" OR word STREQUAL "-MF" OR word STREQUAL "-MT" OR word STREQUAL "-MQ")
            set(skip TRUE)
            continue()
        endif()
        if(word STREQUAL "-c" OR word STREQUAL "-fPIC" OR word STREQUAL "-g" OR word STREQUAL "-MD"
           OR word STREQUAL "${file}")
            continue()
        endif()
        string(REPLACE "/mkspecs/linux-g++" "/mkspecs/win32-g++" word "${word}")
        quoted("${word}" word)
        string(APPEND flags " ${word}")
    endforeach()
    string(REPLACE "/" "_" stamp "${rel}")
    # The source as ninja names a file ('$', ' ' and ':' escaped): it is checked again when it,
    # or a header it includes (the compiler's depfile), changes.
    string(REGEX REPLACE "([$ :])" "$\\1" input "${file}")
    quoted("${file}" source)
    string(APPEND builds
           "build ${stamp}.ok: check ${input}\n  source = ${source}\n  flags = ${flags}\n")
    list(APPEND units ${rel})
endforeach()

list(LENGTH units n)
file(MAKE_DIRECTORY ${OUT})
file(WRITE ${OUT}/build.ninja
     "# Written by scripts/windows-syntax.cmake: ${n} units, syntax only.\n"
     "rule check\n"
     "  command = ${COMPILER} -fsyntax-only -MD -MT $out -MF $out.d $flags $source && touch $out\n"
     "  depfile = $out.d\n"
     "  deps = gcc\n"
     "  description = ${COMPILER} -fsyntax-only $source\n"
     "${builds}")
file(WRITE ${OUT}/units.txt "")
foreach(unit IN LISTS units)
    file(APPEND ${OUT}/units.txt "${unit}\n")
endforeach()
message(STATUS "${n} units meant for Windows")
