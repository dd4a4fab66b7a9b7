# The program's place on a Linux desktop: its launcher entry, its AppStream metainfo and its
# icon in the hicolor theme, as pre-rendered PNGs (resources/linux/icons, from favicon.svg) and as the SVG itself.
# Included from main/ next to the program's own install rule.
set(linux_resources ${PROJECT_SOURCE_DIR}/resources/linux)
set(hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

install(FILES ${linux_resources}/sorvane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# What software centres list: the AppStream metainfo, named by its component id, with this
# version as its release.
set(appstream_id invalid.sorvane.sorvane)
configure_file(${linux_resources}/${appstream_id}.metainfo.xml
               ${PROJECT_BINARY_DIR}/linux_texts/${appstream_id}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/linux_texts/${appstream_id}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The sizes scripts/render-icons.sh draws.
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${linux_resources}/icons/${size}x${size}/sorvane.png
            DESTINATION ${hicolor}/${size}x${size}/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/favicon.svg
        DESTINATION ${hicolor}/scalable/apps RENAME sorvane.svg)

# The documents a Debian package carries: a machine-readable copyright file, the changelog and
# the manual page (both gzipped, as Debian wants them), and the third-party notices
# (cmake/third_party_notices.cmake).
include(${PROJECT_SOURCE_DIR}/cmake/third_party_notices.cmake)
set(package_docs ${CMAKE_INSTALL_DATADIR}/doc/sorvane)
set(linux_texts ${PROJECT_BINARY_DIR}/linux_texts)
foreach(text copyright changelog sorvane.1)
    configure_file(${linux_resources}/${text} ${linux_texts}/${text} @ONLY)
endforeach()
install(FILES ${linux_texts}/copyright ${notices_dir}/THIRD-PARTY-NOTICES.txt
        DESTINATION ${package_docs})
find_program(SORVANE_GZIP gzip REQUIRED)
# -n: no name or time stamp inside, so the same text gives the same bytes.
add_custom_command(OUTPUT ${linux_texts}/changelog.gz ${linux_texts}/sorvane.1.gz
    COMMAND ${SORVANE_GZIP} -9nkf ${linux_texts}/changelog ${linux_texts}/sorvane.1
    DEPENDS ${linux_texts}/changelog ${linux_texts}/sorvane.1
    COMMENT "Compressing the changelog and the manual page")
add_custom_target(sorvane_linux_docs ALL
    DEPENDS ${linux_texts}/changelog.gz ${linux_texts}/sorvane.1.gz)
install(FILES ${linux_texts}/changelog.gz DESTINATION ${package_docs})
install(FILES ${linux_texts}/sorvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# A stripped package binary, as Debian's dh_strip leaves one: without the compiler's .comment
# and the plain .note section (the build-id note stays).
if(CMAKE_OBJCOPY)
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/sorvane\"
                RESULT_VARIABLE status)
            if(NOT status EQUAL 0)
                message(FATAL_ERROR \"${CMAKE_OBJCOPY} failed on the installed sorvane\")
            endif()
        endif()")
endif()
