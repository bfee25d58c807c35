qv_add_bench(scene_publish LIBS qv_webshell)
