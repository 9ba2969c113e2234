# The public headers (cmake/PublicHeaders.txt), which are the installed ones: PRELIX10_PUBLIC_HEADERS and
# PRELIX10_INSTALLED_HEADERS, as paths under src/ ("prelix10/area/Name.hpp"). The headers made at configure
# time (PRELIX10_GENERATED_HEADERS) are left out: they are installed from the build tree.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/PublicHeaders.txt prelix10_public_lines)
set(PRELIX10_PUBLIC_HEADERS)
foreach(line IN LISTS prelix10_public_lines)
  if(line MATCHES "^(prelix10/[^: ]+)")
    list(APPEND PRELIX10_PUBLIC_HEADERS ${CMAKE_MATCH_1})
  endif()
endforeach()
# The installed headers are the public ones and nothing else: a public header that includes a library header
# outside the list is a fault of the list, found here rather than by an application's failed build.
set(PRELIX10_INSTALLED_HEADERS ${PRELIX10_PUBLIC_HEADERS})
foreach(header IN LISTS PRELIX10_PUBLIC_HEADERS)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/src/${header})
  file(STRINGS ${PROJECT_SOURCE_DIR}/src/${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"prelix10/")
  foreach(include IN LISTS includes)
    if(include MATCHES "\"(prelix10/[^\"]+)\"")
      if(NOT CMAKE_MATCH_1 IN_LIST PRELIX10_PUBLIC_HEADERS AND NOT CMAKE_MATCH_1 IN_LIST PRELIX10_GENERATED_HEADERS)
        message(FATAL_ERROR "${header} includes ${CMAKE_MATCH_1}, which cmake/PublicHeaders.txt does not list")
      endif()
    endif()
  endforeach()
endforeach()
list(SORT PRELIX10_INSTALLED_HEADERS)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/cmake/PublicHeaders.txt)
