# Empty dependencies file for velquarin.
# This may be replaced when dependencies are built.
