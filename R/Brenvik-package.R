## The package's native half is loaded through NAMESPACE (useDynLib).
NULL
