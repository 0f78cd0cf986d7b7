# A Debian package of the installed tree, or on Windows a ZIP and an
# installer. The converter is not shipped: the Debian package depends on
# the system's ffmpeg, so nothing shadows it; on Windows the program finds
# an ffmpeg.exe placed beside it or on PATH.
set(CPACK_PACKAGE_NAME vorlo-video-cutter)
set(CPACK_PACKAGE_VENDOR "the Vorlo Video Cutter developers")
set(CPACK_PACKAGE_CONTACT "${VORLO_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cuts videos into 15-minute 720p MP4 pieces by drag and drop")
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "Drop video files on the window: each is converted by FFmpeg into MP4
pieces of 15 minutes, 720 lines high (H.264 + AAC), beside the source.
Earlier pieces stay as they were unless a new run finishes.")
if(WIN32)
  set(CPACK_GENERATOR ZIP NSIS)
  set(CPACK_PACKAGE_INSTALL_DIRECTORY "Vorlo Video Cutter")
  set(CPACK_NSIS_DISPLAY_NAME "Vorlo Video Cutter")
  set(CPACK_NSIS_PACKAGE_NAME "Vorlo Video Cutter")
  set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/data/icons/vorlo-video-cutter.ico)
  set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/data/icons/vorlo-video-cutter.ico)
  # The licence page shows the project's licence.
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  # The installer's script is the project's own (cmake/NSIS.template.in):
  # 64-bit, and registered for "Open with".
  list(APPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake)
  include(CPack)
  return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg")
# xdg-open opens the pieces' folder where no file manager answers the
# notification's "Show in folder".
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, xdg-utils")
include(CPack)
