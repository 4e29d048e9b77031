// A tiny module that the shared-library tests load at run time.
extern "C" int tarnel_test_module_answer()
{
	return 42;
}

/// Writes through the pointer: given a page without access rights, the fault lies in this module.
extern "C" void tarnel_test_module_write(volatile int* target)
{
	*target = 1;
}
