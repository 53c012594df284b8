# Writes a C++ header holding files as byte arrays, so that the run report
# and the cab's page carry their page, script, styles and libraries
# without reading anything at run time.
#   cmake -DOUT=header.h "-DFILES=NAME=path|NAME=path" -P embed.cmake
set(text "/* Generated from the page's files at build time; do not edit. */\n#pragma once\n")
string(REPLACE "|" ";" FILES "${FILES}")
foreach(entry ${FILES})
    string(REGEX REPLACE "=.*" "" name "${entry}")
    string(REGEX REPLACE "^[^=]*=" "" path "${entry}")
    file(READ "${path}" bytes HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
    string(APPEND text "static const char ${name}[] = {${bytes}'\\0'};\n")
endforeach()
file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")
