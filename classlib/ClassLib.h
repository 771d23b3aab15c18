// Start-up of the class library: registers every class that stored forms may name, one
// Register call per unit. Idempotent; call it on the main thread before reading a
// stored form (InitEngine does).
#pragma once

void InitClassLib();
