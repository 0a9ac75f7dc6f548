# The settings supplied with the build. Every default points at the bundled demo
# maker server on loopback, so a fresh build runs end to end. Secrets are never
# written in the sources: when none is given, the first configure draws one at
# random and keeps it in this build's cache, where the demo server and the demo
# databases take the same value from.

set(RQ_DOWNLOAD_SERVER "https://127.0.0.1:47443" CACHE STRING
    "Maker's download server (scheme, host and port, no path)")
set(RQ_WEBSERVICE_URL "https://127.0.0.1:47443/quelmora/webservers/SoapServerQel.dll/soap/Idmserver"
    CACHE STRING "Endpoint of the maker's SOAP web service")
set(RQ_GEOLOCATION_HOST "127.0.0.1:47080" CACHE STRING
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

configure_file(${CMAKE_CURRENT_LIST_DIR}/rq_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/rq_settings.h @ONLY)
add_library(rq_settings INTERFACE)
target_include_directories(rq_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
