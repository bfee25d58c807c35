qv_add_bench(tapspot LIBS qv_shell)
