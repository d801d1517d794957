# cmake -DSOURCE=<resources folder> -DDESTINATION=<program folder> -P ProgramFiles.cmake
# Copies the shipped resources into the program folder (files that have not
# changed are skipped). The brand file is copied only while the folder has
# none or the shipped one is newer: a brand file changed in the program
# folder (the demo's style, a product name to try) stays from one build to
# the next, until the shipped brand file itself changes.
if(NOT SOURCE OR NOT DESTINATION)
  message(FATAL_ERROR "ProgramFiles.cmake needs SOURCE and DESTINATION")
endif()
file(COPY "${SOURCE}/" DESTINATION "${DESTINATION}" PATTERN "Settings.xrc" EXCLUDE)
set(shipped_brand "${SOURCE}/Settings.xrc")
set(program_brand "${DESTINATION}/Settings.xrc")
if(NOT EXISTS "${program_brand}" OR "${shipped_brand}" IS_NEWER_THAN "${program_brand}")
  # Through a temporary name, so a reader never meets half a brand file.
  file(COPY "${shipped_brand}" DESTINATION "${DESTINATION}/.brand")
  file(RENAME "${DESTINATION}/.brand/Settings.xrc" "${program_brand}")
  file(REMOVE_RECURSE "${DESTINATION}/.brand")
endif()
