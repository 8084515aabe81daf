# The Debian packages whose code the product ships with, for the open-source notices. The
# engine's libraries go into THIRD_PARTY_NOTICES.md; the application's (with the host, the
# thumbnailer and the icon font built into the application) into the licence registry. A check
# in tests/features/about holds this list against the libraries the built programs link.
set(VESK_ENGINE_NOTICE_PACKAGES
  libvips42 libglib2.0-0 libzip4 libuuid1 libpoppler-glib8 libcairo2 libtomlplusplus3 liblcms2-2
  libcups2 libpng16-16 libwebp7 libtiff6 libdeflate0
  libstdc++6 libgcc-s1 libc6)
set(VESK_APPLICATION_NOTICE_PACKAGES
  libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6dbus6 libqt6concurrent6
  libqcoro6core0 libplist3
  fonts-material-design-icons-iconfont libglx0 libopengl0 zlib1g libstdc++6 libgcc-s1 libc6)
