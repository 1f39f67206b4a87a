# Run by ctest (tree_static_registration): fails when a source file registers
# resources, string tables or hooks from the constructor of a namespace-scope
# object. A static link drops an object file nothing refers to, and with it
# such a registration, so the libraries register from their start-up code by
# explicit calls instead, and static and shared links behave alike.
#
# This code base does not indent namespace bodies, so a definition that
# starts in the first column is at namespace scope.
#   cmake -DROOT=<source tree> -P CheckStaticRegistration.cmake
if(NOT ROOT)
    message(FATAL_ERROR "ROOT is not set")
endif()

# A namespace-scope line starts with a letter or with an attribute ("[[").
set(start "^([A-Za-z]|\\[\\[)")
# const plat::ResourceRegistration g_resources(module, kResources);
set(object "${start}.*(ResourceRegistration|StringTableRegistration) +[A-Za-z_][A-Za-z0-9_]* *[({]")
# [[maybe_unused]] const bool g_done = (plat::SetDelayLoadHooks(module), true);
# const bool g_done = RegisterSomething(module);
set(call "${start}[^(]*= *\\(?[A-Za-z_:]*(Register[A-Za-z]*|SetDelayLoadHooks)\\(")
# (kept out of CMake lists: the brackets of the patterns would join their items)
set(any "${object}|${call}")

file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${ROOT}
    ${ROOT}/platform/*.cpp ${ROOT}/platform/*.h
    ${ROOT}/meshcore/*.cpp ${ROOT}/meshcore/*.h
    ${ROOT}/common/*.cpp ${ROOT}/common/*.h
    ${ROOT}/fetchpatch/*.cpp ${ROOT}/fetchpatch/*.h
    ${ROOT}/discmenu/*.cpp ${ROOT}/discmenu/*.h
    ${ROOT}/host/*.cpp ${ROOT}/host/*.h)

set(found "")
foreach(source IN LISTS sources)
    file(STRINGS ${ROOT}/${source} lines REGEX "${any}")
    foreach(line IN LISTS lines)
        string(APPEND found "  ${source}: ${line}\n")
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "registration by the constructor of a namespace-scope object "
                        "(register from the library's start-up code instead):\n${found}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources, no registration at namespace scope")
