# Building language libraries (resource-only DLLs) from .rc sources.
# Filled in with the languages: defines zal_language_library().

