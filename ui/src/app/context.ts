import { inject, type InjectionKey } from 'vue';
import type { Controller } from './controller';

export const CONTROLLER: InjectionKey<Controller> = Symbol('velkaro-controller');

export function useController(): Controller {
  const c = inject(CONTROLLER);
  if (!c) throw new Error('controller not provided');
  return c;
}
