# Compiles the message catalogues po/LANG.po into ${CMAKE_BINARY_DIR}/locale/LANG/LC_MESSAGES/
# kestravo.mo, where the program finds them when it runs from the build tree, and installs
# them under share/locale.

find_program(KESTRAVO_MSGFMT msgfmt REQUIRED)

file(GLOB KESTRAVO_PO_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*.po)
set(KESTRAVO_CATALOGUES "")
foreach(po IN LISTS KESTRAVO_PO_FILES)
    get_filename_component(language ${po} NAME_WE)
    set(folder ${CMAKE_BINARY_DIR}/locale/${language}/LC_MESSAGES)
    add_custom_command(
        OUTPUT ${folder}/kestravo.mo
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${KESTRAVO_MSGFMT} --check -o ${folder}/kestravo.mo ${po}
        DEPENDS ${po}
        COMMENT "Compiling the ${language} message catalogue")
    list(APPEND KESTRAVO_CATALOGUES ${folder}/kestravo.mo)
    install(FILES ${folder}/kestravo.mo
        DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
endforeach()
add_custom_target(kestravo_catalogues ALL DEPENDS ${KESTRAVO_CATALOGUES})
