# What both desktop shells need to carry the UI: the one-file bundle, rebuilt
# from the view's sources when they change, and files compiled into the
# program as byte arrays.
set(VELKARO_UI_DIR ${PROJECT_SOURCE_DIR}/ui)
set(VELKARO_UI_BUNDLE ${VELKARO_UI_DIR}/dist/index.html)
set(VELKARO_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)

# Defines the rule that builds ui/dist/index.html; call once per directory
# that compiles the bundle in.
function(velkaro_ui_bundle_rule)
  file(GLOB_RECURSE ui_sources CONFIGURE_DEPENDS
       ${VELKARO_UI_DIR}/src/*.ts ${VELKARO_UI_DIR}/src/*.vue ${VELKARO_UI_DIR}/src/*.css
       ${PROJECT_SOURCE_DIR}/i18n/ui/*.ts)
  add_custom_command(
    OUTPUT ${VELKARO_UI_BUNDLE}
    COMMAND bash ${VELKARO_UI_DIR}/scripts/build.sh
    DEPENDS ${ui_sources} ${VELKARO_UI_DIR}/index.html ${VELKARO_UI_DIR}/vite.config.ts
            ${VELKARO_UI_DIR}/package-lock.json
            # Vite takes the product's version from CMakeLists.txt; this file
            # changes exactly when that version does.
            ${VELKARO_VERSION_FILE}
    COMMENT "Building the UI bundle"
    VERBATIM)
endfunction()

# Compiles input into a source file defining the byte array symbol, and
# appends that source to the list named by out_list.
function(velkaro_embed input symbol out_list)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  get_filename_component(name ${input} NAME)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -DSYMBOL_SOURCE_NAME=${name} -P ${VELKARO_EMBED_SCRIPT}
    DEPENDS ${input} ${VELKARO_EMBED_SCRIPT}
    VERBATIM)
  set(${out_list} ${${out_list}} ${output} PARENT_SCOPE)
endfunction()
