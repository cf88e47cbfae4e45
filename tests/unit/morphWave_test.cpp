// Filled in by the tests of its class.
