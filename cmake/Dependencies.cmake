# Every dependency as an imported target; all come from Debian packages (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(SQLiteCpp REQUIRED)
find_package(fmt REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(pugixml REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo cairo)
# cairo's own compositor: pictures blended at their own size skip cairo's set-up for each.
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
# GLib's URI parser for the program's host check; the desktop's secret service for passwords.
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

# mbed TLS 2.x ships no CMake package on Debian.
find_library(MBEDCRYPTO_LIB mbedcrypto REQUIRED)
add_library(dravik::mbedcrypto INTERFACE IMPORTED)
target_link_libraries(dravik::mbedcrypto INTERFACE ${MBEDCRYPTO_LIB})

find_library(TINYXML_LIB tinyxml REQUIRED)
add_library(dravik::tinyxml INTERFACE IMPORTED)
target_link_libraries(dravik::tinyxml INTERFACE ${TINYXML_LIB})
target_compile_definitions(dravik::tinyxml INTERFACE TIXML_USE_STL)

# Standalone Asio and cpp-httplib are header-only.
add_library(dravik::asio INTERFACE IMPORTED)
target_compile_definitions(dravik::asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(dravik::asio INTERFACE Threads::Threads)
# Debian's cpp-httplib is a compiled library; its pkg-config entry carries the matching defines.
pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(dravik::httplib INTERFACE IMPORTED)
target_link_libraries(dravik::httplib INTERFACE PkgConfig::CPPHTTPLIB Threads::Threads OpenSSL::SSL OpenSSL::Crypto)

if(DRAVIK_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(DRAVIK_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
