# Building language libraries (resource-only DLLs) from .rc sources; defined with the languages.
