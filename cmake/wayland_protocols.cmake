# Client code for Wayland protocols, generated at build time by wayland-scanner.
#
#   kestravo_wayland_protocol(TARGET XML)
#
# generates from the protocol file XML (an absolute path: a vendored file, or one under
# WAYLAND_PROTOCOLS_DIR) the client header NAME-client-protocol.h and the interface code
# NAME-protocol.c, NAME being the file's name without ".xml", and adds the code to TARGET. The
# headers land in ${KESTRAVO_WAYLAND_PROTOCOL_DIR}, which TARGET gets as a public include
# folder: sources include them as <NAME-client-protocol.h>.
#
# WAYLAND_PROTOCOLS_DIR is where Debian's wayland-protocols keeps its files
# (stable/xdg-shell/xdg-shell.xml, staging/ext-idle-notify/ext-idle-notify-v1.xml, ...).

find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
if(NOT WAYLAND_PROTOCOLS_DIR)
    message(FATAL_ERROR "wayland-protocols not found (scripts/bootstrap installs it)")
endif()

set(KESTRAVO_WAYLAND_PROTOCOL_DIR ${CMAKE_BINARY_DIR}/wayland-protocols)
file(MAKE_DIRECTORY ${KESTRAVO_WAYLAND_PROTOCOL_DIR})

function(kestravo_wayland_protocol target xml)
    get_filename_component(name "${xml}" NAME_WE)
    set(header ${KESTRAVO_WAYLAND_PROTOCOL_DIR}/${name}-client-protocol.h)
    set(code ${KESTRAVO_WAYLAND_PROTOCOL_DIR}/${name}-protocol.c)
    add_custom_command(
        OUTPUT ${header}
        COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header}
        DEPENDS ${xml}
        COMMENT "wayland-scanner: ${name} client header"
        VERBATIM)
    add_custom_command(
        OUTPUT ${code}
        COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code}
        DEPENDS ${xml}
        COMMENT "wayland-scanner: ${name} interface code"
        VERBATIM)
    target_sources(${target} PRIVATE ${header} ${code})
    target_include_directories(${target} PUBLIC ${KESTRAVO_WAYLAND_PROTOCOL_DIR})
endfunction()
