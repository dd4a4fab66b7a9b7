# The program's place on a Linux desktop: its launcher entry and its icon in the hicolor
# theme, as pre-rendered PNGs (resources/linux/icons, from favicon.svg) and as the SVG itself.
# Included from main/ next to the program's own install rule.
set(linux_resources ${PROJECT_SOURCE_DIR}/resources/linux)
set(hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

install(FILES ${linux_resources}/sorvane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The sizes scripts/render-linux-icons.sh draws.
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${linux_resources}/icons/${size}x${size}/sorvane.png
            DESTINATION ${hicolor}/${size}x${size}/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/favicon.svg
        DESTINATION ${hicolor}/scalable/apps RENAME sorvane.svg)
