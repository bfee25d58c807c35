qv_add_bench(run_loop_idle LIBS qv_foundation)
