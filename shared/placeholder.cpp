// Replaced as the shared helpers arrive.
