// A tiny module that the shared-library tests load at run time.
extern "C" int tarnel_test_module_answer()
{
	return 42;
}
