// Under AddressSanitizer an allocation too large for the heap must come back
// as null, as it does from the plain C library, and blocks above 2 GB are
// refused, so the failure paths of the memory functions can be tested.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=2048";
}
