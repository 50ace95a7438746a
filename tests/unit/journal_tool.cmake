# tillmora-journal on shops written through the layer: history by key, the check from a backup
# and from an archive's anchor, the command lines it refuses.
tm_test(unit_journal_tool SOURCES ${CMAKE_CURRENT_LIST_DIR}/journal_tool_test.cpp LIBS tm_files POSTGRES)
