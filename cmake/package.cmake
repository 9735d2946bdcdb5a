# SPDX-License-Identifier: Apache-2.0
# The Debian package, built by scripts/package: everything `cmake --install` puts
# under the prefix, with dependencies computed from the shared libraries it links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME halvane-pocket-cell)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Halvane <pocket-cell@halvane.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Ten-sensor pocket edge cell dashboard with a local web studio")
# Debian wants the extended description in lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "A single-screen phone dashboard for Linux phones and desktops. An all-integer
kernel turns one of five fixed scenarios into a ten-sensor reading with a seal;
native cards show it, and a web studio pane shows pages from a studio server on
the loopback interface that the app starts itself.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Every button title draws its emoji from it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-noto-color-emoji)
set(CPACK_STRIP_FILES ON)
include(CPack)
