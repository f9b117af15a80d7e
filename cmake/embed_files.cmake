# Writes OUTPUT, a C++ source that holds each of the FILES as a byte array
# named after the matching entry of NAMES (with a <name>_size beside it).
#   cmake -DOUTPUT=... -DFILES="a;b" -DNAMES="x;y" -P embed_files.cmake
set(text "// Generated at build time from the files named below; do not edit.\n\n")
list(LENGTH FILES count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
	list(GET FILES ${i} file)
	list(GET NAMES ${i} name)
	file(READ ${file} hex HEX)
	string(LENGTH "${hex}" hex_length)
	math(EXPR size "${hex_length} / 2")
	string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
	string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n\t" bytes "${bytes}")
	get_filename_component(base ${file} NAME)
	string(APPEND text "// ${base}\nextern const unsigned char ${name}[] = {\n\t${bytes}\n};\nextern const int ${name}_size = ${size};\n\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
