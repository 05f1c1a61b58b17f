## A tour of Brenvik: biased urn sampling and quadratic forms in normal
## variables. Run with demo("Brenvik", package = "Brenvik").
library(Brenvik)
