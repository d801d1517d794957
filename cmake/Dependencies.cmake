# Imported targets for every outside library, so that each folder links by name.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)

pkg_check_modules(LIBRE REQUIRED IMPORTED_TARGET libre)
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(SPEEXDSP REQUIRED IMPORTED_TARGET speexdsp)
pkg_check_modules(BCG729 REQUIRED IMPORTED_TARGET libbcg729)
pkg_check_modules(AVCODEC REQUIRED IMPORTED_TARGET libavcodec libavutil)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(SIGC REQUIRED IMPORTED_TARGET sigc++-2.0)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
# GTK itself, for the little the program asks of it beyond wxWidgets (the
# theme's style sheets); its headers count as the system's.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
set_target_properties(PkgConfig::GTK3 PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
                      "${GTK3_INCLUDE_DIRS}")
# The DNS-SD header only: the engine loads the library itself at run time.
pkg_check_modules(DNSSD REQUIRED avahi-compat-libdns_sd)

# wx_base: the toolkit without a display (config, XML, paths, console loop).
# wx_gui: the windowed toolkit with XRC, HTML and the extra controls.
function(define_wx_target name)
  set(wxWidgets_CONFIG_OPTIONS --toolkit=gtk3)
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS ${ARGN})
  add_library(${name} INTERFACE)
  target_include_directories(${name} SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(${name} INTERFACE ${wxWidgets_DEFINITIONS})
  target_compile_options(${name} INTERFACE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(${name} INTERFACE ${wxWidgets_LIBRARIES})
endfunction()
define_wx_target(wx_base base xml)
define_wx_target(wx_gui xrc html adv xml core base)
