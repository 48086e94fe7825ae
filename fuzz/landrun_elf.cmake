pelko_fuzz(landrun_elf landrun_core)
