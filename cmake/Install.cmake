# Installation (cmake --install, make install) and the Debian package (make
# package), included from CMakeLists.txt once the targets exist. Everything
# takes its version from project(), and its paths from GNUInstallDirs, so
# CMAKE_INSTALL_PREFIX, the GNUInstallDirs folders and DESTDIR all apply.
include(GNUInstallDirs)

set(QUENLOFT_APP_ID org.quenloft.quenloft)   # AppStream component id
set(QUENLOFT_LICENSE_SPDX LicenseRef-proprietary)
set(QUENLOFT_MAINTAINER "Quenloft maintainers <maintainers@users.noreply.c-seed-6e934343.example>"
    CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")

# The modules go to a private folder. The executable finds it relative to
# its own folder, so an installed tree works under any prefix and DESTDIR;
# in the build folder the modules sit beside the executable and are found
# there first. Where the system has a multiarch library folder, the private
# folder lives in it (lib/x86_64-linux-gnu/quenloft), as Debian wants for
# architecture-dependent files, and ldconfig is never asked to look at it.
set(QUENLOFT_INSTALL_MODULEDIR "" CACHE STRING
    "Folder of the two modules, relative to the prefix (empty: LIBDIR/quenloft, multiarch where the system has it)")
if(NOT QUENLOFT_INSTALL_MODULEDIR)
  if(CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_LIBDIR STREQUAL "lib")
    set(QUENLOFT_INSTALL_MODULEDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}/quenloft")
  else()
    set(QUENLOFT_INSTALL_MODULEDIR "${CMAKE_INSTALL_LIBDIR}/quenloft")
  endif()
endif()
set(QUENLOFT_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/quenloft")
if(IS_ABSOLUTE "${QUENLOFT_INSTALL_MODULEDIR}")
  set(_quenloft_full_moduledir "${QUENLOFT_INSTALL_MODULEDIR}")
else()
  set(_quenloft_full_moduledir "${CMAKE_INSTALL_PREFIX}/${QUENLOFT_INSTALL_MODULEDIR}")
endif()
file(RELATIVE_PATH QUENLOFT_MODULE_DIR_FROM_BIN "${CMAKE_INSTALL_FULL_BINDIR}" "${_quenloft_full_moduledir}")
if(QUENLOFT_MODULE_DIR_FROM_BIN STREQUAL "")
  set(QUENLOFT_MODULE_DIR_FROM_BIN ".")
endif()

configure_file(src/support/BuildInfo.h.in ${CMAKE_BINARY_DIR}/generated/support/BuildInfo.h @ONLY)
target_include_directories(quenloft_core PRIVATE ${CMAKE_BINARY_DIR}/generated)

# The data files: the version, dates and paths filled in; the manual page
# and the changelog compressed as Debian wants them (no time stamp).
foreach(_dir MODULEDIR DOCDIR)
  if(IS_ABSOLUTE "${QUENLOFT_INSTALL_${_dir}}")
    set(QUENLOFT_MAN_${_dir} "${QUENLOFT_INSTALL_${_dir}}")
  else()
    set(QUENLOFT_MAN_${_dir} "PREFIX/${QUENLOFT_INSTALL_${_dir}}")
  endif()
endforeach()
set(QUENLOFT_MAN_MODULE_DIR "${QUENLOFT_MAN_MODULEDIR}")
set(QUENLOFT_MAN_DOC_DIR "${QUENLOFT_MAN_DOCDIR}")
execute_process(COMMAND date -u -d "${QUENLOFT_RELEASE_DATE}" -R
                OUTPUT_VARIABLE QUENLOFT_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
set(QUENLOFT_DATA_DIR ${CMAKE_BINARY_DIR}/data)
set(QUENLOFT_METAINFO ${QUENLOFT_DATA_DIR}/${QUENLOFT_APP_ID}.metainfo.xml)
configure_file(data/quenloft.metainfo.xml.in ${QUENLOFT_METAINFO} @ONLY)
configure_file(data/quenloft.1.in ${QUENLOFT_DATA_DIR}/quenloft.1 @ONLY)
configure_file(data/copyright.in ${QUENLOFT_DATA_DIR}/copyright @ONLY)
configure_file(data/changelog.in ${QUENLOFT_DATA_DIR}/changelog @ONLY)
foreach(_file quenloft.1 changelog)
  add_custom_command(OUTPUT ${QUENLOFT_DATA_DIR}/${_file}.gz
                     COMMAND sh -c "gzip -9nc '${_file}' > '${_file}.gz'"
                     DEPENDS ${QUENLOFT_DATA_DIR}/${_file}
                     WORKING_DIRECTORY ${QUENLOFT_DATA_DIR} VERBATIM)
endforeach()
add_custom_target(quenloft_data ALL DEPENDS ${QUENLOFT_DATA_DIR}/quenloft.1.gz ${QUENLOFT_DATA_DIR}/changelog.gz)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS quenloft RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS quenloft_gui_module quenloft_base_module
        LIBRARY DESTINATION ${QUENLOFT_INSTALL_MODULEDIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The examples as committed: what running them writes stays behind.
install(DIRECTORY examples/ DESTINATION ${QUENLOFT_INSTALL_DOCDIR}/examples
        PATTERN output EXCLUDE PATTERN templates EXCLUDE PATTERN demo_files EXCLUDE
        PATTERN config.ini EXCLUDE)
install(FILES README.md ${QUENLOFT_DATA_DIR}/copyright ${QUENLOFT_DATA_DIR}/changelog.gz
        DESTINATION ${QUENLOFT_INSTALL_DOCDIR})
install(FILES ${QUENLOFT_DATA_DIR}/quenloft.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/quenloft.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUENLOFT_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(_size 48 256)
  install(FILES data/icons/quenloft-${_size}.png RENAME quenloft.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
endforeach()
install(FILES data/icons/quenloft.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The Debian package: quenloft_VERSION_ARCH.deb under /usr, its library
# dependencies found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenloft)
set(CPACK_PACKAGE_VENDOR "Quenloft maintainers")
set(CPACK_PACKAGE_CONTACT "${QUENLOFT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interpreter, IDE and verification workbench for Quenloft scripts")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_SOURCE_DIR}/data/description.txt)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Every message is Japanese: without a Japanese font the windows show boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic | fonts-japanese-gothic")
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/output/")
include(CPack)
