# The Debian package, read once every folder has given its install rules. The main package
# `keyfade` holds every install rule of the component `keyfade` (the default one); the
# component `gimp` becomes a package of its own, `keyfade-gimp`, so that GIMP's libraries
# are no dependency of the main package.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keyfade)
set(CPACK_PACKAGE_VENDOR "The keyfade developers")
set(CPACK_PACKAGE_CONTACT "${KEYFADE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description starts with its own synopsis line. CPackDeb would put
# CPACK_PACKAGE_DESCRIPTION_SUMMARY before every package's, so that is left unset.
# Debian wraps nothing: every line of the long description is at most 79 characters.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
colour-key-to-alpha filter with a reference host and a batch tool
keyfade sets the alpha of every pixel of an image from its colour's distance
to a key colour: fully opaque for the key colour, fading towards transparent
the further a pixel's colour lies from it. Colour difference is measured in
RGB or HSV, or by hue, saturation or value alone, with a linear or a smooth
tolerance.
.
The package holds three programs:
 * keyfade, the filter: a small window that attaches to a running host over
   the D-Bus session bus, with a live preview, a key-colour picker and a
   tolerance slider;
 * pimbrel-host, the reference host: an image window that opens PNG, JPEG,
   WebP, TIFF, BMP and more, starts the filter from its Filter menu and saves
   the result with its alpha as PNG, WebP or TIFF;
 * keyfade-batch, the same keying engine from the command line, for scripts
   and many files.
.
Every change shows in the host at once; Ok keeps the result and Cancel gives
the image back exactly.]=])
set(CPACK_STRIP_FILES ON)
# Files 0644 and directories 0755 whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_KEYFADE_PACKAGE_NAME keyfade)
set(CPACK_COMPONENT_KEYFADE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
# The image formats beyond PNG, JPEG, GIF and BMP that the desktop entry offers (WebP,
# TIFF, TGA, ...) are Qt plug-ins, which no program links against. Only the main package: the
# others would inherit a package-wide setting.
set(CPACK_DEBIAN_KEYFADE_PACKAGE_DEPENDS "qt6-image-formats-plugins")
set(CPACK_DEBIAN_GIMP_PACKAGE_NAME keyfade-gimp)
set(CPACK_DEBIAN_GIMP_PACKAGE_SECTION graphics)
# The plug-in is of no use without GIMP itself, which no library dependency brings in.
set(CPACK_DEBIAN_GIMP_PACKAGE_DEPENDS "gimp (>= 2.10)")
if(NOT DEFINED CPACK_COMPONENT_GIMP_DESCRIPTION)
  set(CPACK_COMPONENT_GIMP_DESCRIPTION [=[
colour-key-to-alpha plug-in for GIMP
The keyfade keying engine as a GIMP 2.10 plug-in, Colors > Color key to
alpha: it sets the alpha of every pixel of a layer from its colour's distance
to one or more key colours, or keys a photographed green or blue screen away,
with a live preview and one step of Undo.]=])
endif()
set(CPACK_DEBIAN_GSTREAMER_PACKAGE_NAME gstreamer1.0-keyfade)
set(CPACK_DEBIAN_GSTREAMER_PACKAGE_SECTION video)
# videoconvert, which goes before the element for every other format.
set(CPACK_DEBIAN_GSTREAMER_PACKAGE_RECOMMENDS gstreamer1.0-plugins-base)
if(NOT DEFINED CPACK_COMPONENT_GSTREAMER_DESCRIPTION)
  set(CPACK_COMPONENT_GSTREAMER_DESCRIPTION [=[
GStreamer element that keys video frames' alpha by colour
The keyfade keying engine as the GStreamer element keyfade: by default it keys
a green or blue screen away from every RGBA, BGRA, ARGB or ABGR video frame and
keeps the subject (the screen key, its colour found from the first frame); with
screen=false it sets each pixel's alpha from its colour's distance to a key
colour. It keys each frame on every core, and its settings may change while
the pipeline plays.]=])
endif()
# The Python package: the engine for numpy and Dask, for Debian's python3.
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-keyfade)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The extension is built for the interpreter's version; numpy is imported, not linked, and
# the image formats beyond PNG and JPEG that key_file reads are Qt plug-ins.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "${KEYFADE_PYTHON_VERSION_DEPENDS}, python3-numpy, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-dask, python3-distributed, python3-pil")
if(NOT DEFINED CPACK_COMPONENT_PYTHON_DESCRIPTION)
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION [=[
colour-key-to-alpha for numpy arrays and Dask
The keyfade keying engine as the Python module keyfade: keyfade.key sets the
alpha of every pixel of a numpy image from its colour's distance to a key
colour, or keys a photographed green or blue screen away, and keyfade.key_file
reads an image file, keys it and writes the result with its alpha. keyfade.dask
keys Dask arrays block by block and many files across a Dask cluster.]=])
endif()
# The Krita plug-in: Python on the package above, in Krita's plug-in folder for every user.
set(CPACK_DEBIAN_KRITA_PACKAGE_NAME krita-keyfade)
set(CPACK_DEBIAN_KRITA_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_KRITA_PACKAGE_ARCHITECTURE all)
# The plug-in runs in Krita's own Python (5.1 embeds Debian's python3 with PyQt5) and keys
# with the keyfade package of the same version.
set(CPACK_DEBIAN_KRITA_PACKAGE_DEPENDS
    "krita (>= 1:5.1), python3-pyqt5, python3-numpy, python3-keyfade (= ${PROJECT_VERSION})")
if(NOT DEFINED CPACK_COMPONENT_KRITA_DESCRIPTION)
  set(CPACK_COMPONENT_KRITA_DESCRIPTION [=[
colour-key-to-alpha plug-in for Krita
The keyfade keying engine as a Krita Python plug-in, Filter > Color key to
alpha: it sets the alpha of every pixel of a paint layer from its colour's
distance to one or more key colours, or keys a photographed green or blue
screen away, with a live preview; the result goes on a new layer above the
original. Enable it in Settings > Configure Krita > Python Plugin Manager.]=])
endif()
# Every Debian package carries its own copyright file and changelog.
get_cmake_property(components COMPONENTS)
set(separate_components gimp gstreamer python krita)
set(separate_packages keyfade-gimp gstreamer1.0-keyfade python3-keyfade krita-keyfade)
foreach(component package IN ZIP_LISTS separate_components separate_packages)
  if(component IN_LIST components)
    install(FILES ${KEYFADE_PACKAGING_BINARY_DIR}/copyright ${KEYFADE_PACKAGING_BINARY_DIR}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  endif()
endforeach()

include(CPack)
