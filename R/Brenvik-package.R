## The package's native half is loaded through NAMESPACE (useDynLib).

## ROUTINE stands in the templates of R/univariate.R for the native routine
## that each factory puts in its place.
globalVariables("ROUTINE")
