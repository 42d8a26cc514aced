# Installation and Debian packages. `cmake --install` lays out the desktop: znhost in bin/, the
# platform libraries, the host libraries and the plug-in in lib/znhost/ (found through a RUNPATH
# relative to the binary, so an unpacked tree works wherever it lies), the system settings file in
# /etc/znhost, a desktop entry and an icon. CPack makes one Debian package per component.
set(ZN_PACKAGE_LIBDIR lib/znhost)
set(ZN_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

set_target_properties(znhost PROPERTIES INSTALL_RPATH "$ORIGIN/../${ZN_PACKAGE_LIBDIR}")
set(ZN_DESKTOP_LIBRARIES rtl vcl data grid render zn znCommon znSkin znMOVRTANIK_PLUS)
set_target_properties(${ZN_DESKTOP_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS znhost RUNTIME DESTINATION bin COMPONENT desktop)
install(TARGETS ${ZN_DESKTOP_LIBRARIES} LIBRARY DESTINATION ${ZN_PACKAGE_LIBDIR} COMPONENT desktop
  NAMELINK_SKIP)
install(FILES ${ZN_PACKAGING_DIR}/znhost.ini DESTINATION /etc/znhost COMPONENT desktop)
install(FILES ${ZN_PACKAGING_DIR}/znhost.desktop DESTINATION share/applications COMPONENT desktop)
install(FILES /usr/share/icons/Tango/scalable/mimetypes/x-office-spreadsheet.svg
  DESTINATION share/icons/hicolor/scalable/apps RENAME znhost.svg COMPONENT desktop)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/hostapp/scripts/ DESTINATION share/znhost/scripts COMPONENT desktop
  FILES_MATCHING PATTERN "*.zns" PATTERN "README.md")

# Debian asks for a copyright file and a changelog compressed at the highest level in every
# package's documentation folder.
set(ZN_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(OUTPUT ${ZN_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -9nc '${ZN_PACKAGING_DIR}/changelog' > '${ZN_CHANGELOG_GZ}'"
  DEPENDS ${ZN_PACKAGING_DIR}/changelog VERBATIM)
add_custom_target(zn_package_docs ALL DEPENDS ${ZN_CHANGELOG_GZ})
function(zn_package_docs component package)
  install(FILES ${ZN_PACKAGING_DIR}/copyright ${ZN_CHANGELOG_GZ}
    DESTINATION share/doc/${package} COMPONENT ${component})
endfunction()
zn_package_docs(desktop znhost)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME znhost)
set(CPACK_PACKAGE_VENDOR "znMOVRTANIK_PLUS developers")
set(CPACK_PACKAGE_CONTACT "znMOVRTANIK_PLUS developers <packages@znmovrtanik.invalid>")
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL desktop)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies are computed; the private library folder is searched for ours.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib ${CMAKE_BINARY_DIR}/hostapp)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME znhost)
set(CPACK_DEBIAN_DESKTOP_FILE_NAME DEB-DEFAULT)
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION
  "operating periods of short-term wealth-management products\nThe fund-accounting desktop with the operating-period module: it lists, views,\ncreates, deletes, exports and prints the operating periods of short-term\nwealth-management products, one list per account set, with an embedded\nbusiness server for one person's own store, or logged in to znserver.")
# What no library links but the desktop needs: the Song typeface the forms are drawn in, the font
# configuration that finds it, and the locale data for system messages in the user's language.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "fonts-arphic-gbsn00lp, fontconfig, libc-l10n, locales")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_CONTROL_EXTRA ${ZN_PACKAGING_DIR}/desktop/conffiles)

include(CPack)
