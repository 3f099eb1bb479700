# The product's one version, from project(VERSION ...): the executable's
# version resource, the installer, the packages, the metainfo and the UI all
# take it from here.
set(VELKARO_VERSION ${PROJECT_VERSION})
# Windows version resources and installers count in four parts.
set(VELKARO_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(VELKARO_VERSION_RC "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
# The day this version was released, for the AppStream release entry.
set(VELKARO_RELEASE_DATE 2026-12-13)

# A file whose content is the version, rewritten only when it changes: the
# UI bundle depends on it, so a new version rebuilds the bundle.
set(VELKARO_VERSION_FILE ${PROJECT_BINARY_DIR}/velkaro-version.txt)
file(CONFIGURE OUTPUT ${VELKARO_VERSION_FILE} CONTENT "${VELKARO_VERSION}\n")
