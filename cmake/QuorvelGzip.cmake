# quorvel_gzip(<file>): builds <file>.gz beside <file>, a file of the build
# tree, as Debian ships manual pages and change logs: best compression, and no
# name or time stamp, so the same input gives the same bytes.
find_program(QUORVEL_GZIP gzip REQUIRED)
function(quorvel_gzip file)
    add_custom_command(OUTPUT ${file}.gz
        COMMAND ${QUORVEL_GZIP} -9nkf ${file}
        DEPENDS ${file}
        VERBATIM
    )
endfunction()
