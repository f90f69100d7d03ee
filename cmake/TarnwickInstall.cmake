# The installed tree (`cmake --install build --prefix P`) and the Debian package made from it
# (scripts/package, CPack's DEB generator):
#   bin/tarnwick
#   lib/tarnwick/TarnwickModelService, lib/tarnwick/libtarnwick_web_engine.so
#   share/applications/tarnwick.desktop, share/metainfo/com.tarnwick.app.metainfo.xml
#   share/icons/hicolor/{scalable,16x16,...,512x512}/apps/tarnwick.{svg,png}
# The program finds its helpers from its own folder (base/ProgramFiles.h), so the tree runs from
# any prefix. Prompts, web scripts, styles and fonts are compiled into the program, so nothing of
# its own is read from share/ at run time. The folders are fixed, not GNUInstallDirs': the program
# looks for ../lib/tarnwick, which a multiarch libdir would move.

set(TARNWICK_RELEASE_DATE 2026-12-19)
set(TARNWICK_ICON_SIZES 16 24 32 48 64 128 256 512)

find_program(TARNWICK_RSVG_CONVERT rsvg-convert)
if(NOT TARNWICK_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert (Debian's librsvg2-bin) draws the icon's PNG sizes; scripts/setup installs it.")
endif()
set(icon_source ${CMAKE_SOURCE_DIR}/resources/icons/tarnwick.svg)
set(icon_outputs)
foreach(size IN LISTS TARNWICK_ICON_SIZES)
  set(png ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/tarnwick.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps
    COMMAND ${TARNWICK_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${icon_source}
    DEPENDS ${icon_source} VERBATIM)
  list(APPEND icon_outputs ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(tarnwick_icons ALL DEPENDS ${icon_outputs})
install(FILES ${icon_source} DESTINATION share/icons/hicolor/scalable/apps)

# Everything the installed tree holds; scripts/package builds only these.
add_custom_target(tarnwick_installed DEPENDS tarnwick TarnwickModelService tarnwick_web_engine tarnwick_icons)

install(TARGETS tarnwick RUNTIME DESTINATION bin)
install(TARGETS TarnwickModelService RUNTIME DESTINATION lib/tarnwick)
install(TARGETS tarnwick_web_engine LIBRARY DESTINATION lib/tarnwick)

configure_file(${CMAKE_SOURCE_DIR}/resources/desktop/com.tarnwick.app.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/desktop/com.tarnwick.app.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/desktop/com.tarnwick.app.metainfo.xml DESTINATION share/metainfo)

# The desktop entry names the installed program by its full path, known only when installing
# (`--prefix` and the package's /usr decide it); scripts/register-url-handler fills the same
# template for a build tree.
install(CODE "set(TARNWICK_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/resources/desktop/tarnwick.desktop.in\")
set(TARNWICK_DESKTOP_ENTRIES \"${CMAKE_BINARY_DIR}/desktop/install\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/TarnwickDesktopEntry.cmake)

# The Debian package: tarnwick_<version>_<arch>.deb. Its library dependencies come from
# dpkg-shlibdeps; what the program reads as data, and Qt's plugins it loads, are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR Tarnwick)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Read and study documents")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarnwick opens PDFs, EPUBs, DOCX, web articles, Markdown, text, CSV and code in tabs, tracks
reading time per page, and helps you study what you read: an AI assistant that answers with cited
passages, margin threads, quizzes, spaced-repetition flashcards, study artifacts, an entity index,
read-aloud with word highlighting, and a live mode that suggests passages matching what you hear.")
set(TARNWICK_PACKAGE_MAINTAINER "Tarnwick developers <developers@tarnwick.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${TARNWICK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# WordNet (lemmas, definitions), the recogniser's English model, the transcriber's English model
# and espeak-ng's voices are read as files; Qt loads its SVG icon engine (for the Adwaita symbols)
# as a plugin; FFmpeg's libraries and the recogniser's are opened when first needed, so the
# programs' own links do not name them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "wordnet-base, tesseract-ocr-eng, pocketsphinx-en-us, espeak-ng-data, libqt6svg6, \
libavformat59, libavcodec59, libavutil57, libswresample4, libtesseract5")
# Symbols drawn from the Adwaita theme (a plain fallback otherwise), Wayland windows, and links
# opened in the desktop's browser.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "adwaita-icon-theme, qt6-wayland, xdg-utils")
include(CPack)
