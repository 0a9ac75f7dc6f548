# The settings supplied with the build. Every default points at the bundled demo
# maker server on loopback, so a fresh build runs end to end. Secrets are never
# written in the sources: when none is given, the first configure draws one at
# random and keeps it in this build's cache, where the demo server and the demo
# databases take the same value from.

# The demo server's two ports are drawn once per build folder and kept in its cache, so
# that the demos of two checkouts listen side by side. They lie below the range that the
# kernel hands out as free ports (32768 and up), where the tests' own servers listen.
if(NOT DEFINED RQ_DOWNLOAD_SERVER OR NOT DEFINED RQ_GEOLOCATION_HOST)
  string(RANDOM LENGTH 4 ALPHABET "0123456789" drawn)
  math(EXPR rq_demo_port "20000 + ${drawn} / 2 * 2")
  math(EXPR rq_demo_geo_port "${rq_demo_port} + 1")
endif()
set(RQ_DOWNLOAD_SERVER "https://127.0.0.1:${rq_demo_port}" CACHE STRING
    "Maker's download server (scheme, host and port, no path)")
set(RQ_WEBSERVICE_URL "${RQ_DOWNLOAD_SERVER}/quelmora/webservers/SoapServerQel.dll/soap/Idmserver"
    CACHE STRING "Endpoint of the maker's SOAP web service")
set(RQ_GEOLOCATION_HOST "127.0.0.1:${rq_demo_geo_port}" CACHE STRING
    "Host (and port) of the IP-geolocation service, reached over plain HTTP")
set(RQ_TRUSTED_CA "ca/trusted-ca.pem" CACHE STRING
    "CA bundle that every TLS peer is verified against; relative paths are read from the program folder")
set(RQ_TESTMODE_CHORD "Ctrl+Alt+H" CACHE STRING
    "Key chord of the main window that switches test mode (two modifiers and a letter)")
set(RQ_SUPPORT_PHONE_1 "0800 771 2020" CACHE STRING "Customer-service telephone, first line")
set(RQ_SUPPORT_PHONE_2 "(11) 4003-2020" CACHE STRING "Customer-service telephone, second line")

function(rq_secret var length doc)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    string(RANDOM LENGTH ${length}
           ALPHABET "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789" value)
    set(${var} "${value}" CACHE STRING "${doc}" FORCE)
  endif()
  mark_as_advanced(${var})
endfunction()

rq_secret(RQ_DB_PASSWORD 10 "Password of the two local databases (ten letters and digits)")
rq_secret(RQ_WEBSERVICE_KEY 24 "Key sent first to every web-service operation")
rq_secret(RQ_GEOLOCATION_TOKEN 16 "Token of the IP-geolocation service's retry")

if(NOT RQ_DB_PASSWORD MATCHES "^[A-Za-z0-9]+$")
  message(FATAL_ERROR "RQ_DB_PASSWORD must hold letters and digits only")
endif()

# The salt that the delivered databases begin with, and the key SQLCipher derives from
# the password with it (PBKDF2-HMAC-SHA1, 64000 rounds: SQLCipher 3's own way). The
# assistant opens a file of that salt with the key itself, so that its start pays none
# of the derivation's deliberate slowness; the files stay what the password opens, and
# the catalogue builder checks that they do.
if(NOT DEFINED RQ_DB_SALT OR "${RQ_DB_SALT}" STREQUAL "")
  string(RANDOM LENGTH 32 ALPHABET "0123456789abcdef" salt)
  set(RQ_DB_SALT "${salt}" CACHE STRING "Salt of the delivered databases (32 hexadecimal digits)" FORCE)
endif()
mark_as_advanced(RQ_DB_SALT)
string(LENGTH "${RQ_DB_SALT}" salt_length)
if(NOT RQ_DB_SALT MATCHES "^[0-9A-Fa-f]+$" OR NOT salt_length EQUAL 32)
  message(FATAL_ERROR "RQ_DB_SALT must be 32 hexadecimal digits")
endif()
string(SHA256 key_inputs "${RQ_DB_PASSWORD}:${RQ_DB_SALT}")
if(NOT "${RQ_DB_KEY_INPUTS}" STREQUAL "${key_inputs}")
  find_program(RQ_OPENSSL openssl)
  if(NOT RQ_OPENSSL)
    message(FATAL_ERROR "openssl (the Debian package) is needed to work out the databases' key")
  endif()
  execute_process(
    COMMAND ${RQ_OPENSSL} kdf -keylen 32 -kdfopt digest:SHA1 -kdfopt pass:${RQ_DB_PASSWORD}
            -kdfopt hexsalt:${RQ_DB_SALT} -kdfopt iter:64000 PBKDF2
    OUTPUT_VARIABLE key RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE ":" "" key "${key}")
  string(LENGTH "${key}" key_length)
  if(failed OR NOT key_length EQUAL 64)
    message(FATAL_ERROR "openssl kdf did not work out the databases' key")
  endif()
  set(RQ_DB_KEY "${key}" CACHE INTERNAL "Key of the delivered databases, from RQ_DB_PASSWORD and RQ_DB_SALT")
  set(RQ_DB_KEY_INPUTS "${key_inputs}" CACHE INTERNAL "")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/rq_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/rq_settings.h @ONLY)
add_library(rq_settings INTERFACE)
target_include_directories(rq_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
